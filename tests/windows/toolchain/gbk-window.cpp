// A window of the cross-built Qt: text decoded from the encodings the catalogue's
// servers speak (ICU's converters, which Qt for Windows has only when it is built
// on ICU), and Chinese sorted as Chinese readers expect (ICU's collation data for
// zh), shown in a label beside an OpenGL surface whose pixels are read back.
// Exits 0 when all of it is right, 1 for a wrong decode or order, 2 for an encoding
// Qt does not know, 3 for a window or a picture that is not there.
#include <QApplication>
#include <QCollator>
#include <QLabel>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QStringDecoder>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

namespace {

struct Case
{
    const char *encoding;
    QByteArray bytes;
    QString text;
};

class Surface : public QOpenGLWidget, protected QOpenGLFunctions
{
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The status, said as the last line too: under a Wine that cannot run the program at
// all (a 64-bit Wine given a 32-bit one) the exit status is 0 and nothing is printed.
int finish(int status)
{
    std::printf("exit %d\n", status);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const Case cases[] = {
        {"GBK", QByteArray("\xb5\xe7\xd3\xb0\xc4\xe3\xba\xc3"), QStringLiteral(u"电影你好")},
        // A four-byte sequence, beyond what code page 936 knows.
        {"GB18030", QByteArray("\xa2\xe3\x95\x32\x82\x36"), QStringLiteral(u"€𠀀")},
        {"Big5", QByteArray("\xbc\x76\xa4\xf9"), QStringLiteral(u"影片")},
    };
    QStringList shown;
    int status = 0;
    for (const Case &c : cases) {
        QStringDecoder decoder(c.encoding);
        if (!decoder.isValid()) {
            std::printf("%s: no such decoder\n", c.encoding);
            status = status ? status : 2;
            continue;
        }
        const QString text = decoder.decode(c.bytes);
        const bool right = text == c.text && !decoder.hasError();
        std::printf("%s: %s %s\n", c.encoding, text.toUtf8().constData(), right ? "ok" : "WRONG");
        if (!right)
            status = 1;
        shown << text;
    }

    // In pinyin 阿 (a) comes before 波 (bo); by code point, as ICU's root order has
    // it, after.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    const bool pinyin = collator.compare(QStringLiteral(u"阿"), QStringLiteral(u"波")) < 0;
    std::printf("zh collation: %s\n", pinyin ? "ok" : "WRONG");
    if (!pinyin)
        status = 1;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vormila toolchain"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(shown.join(QLatin1Char(' ')), &window));
    auto *surface = new Surface;
    surface->setMinimumSize(64, 64);
    layout->addWidget(surface);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000)) {
        std::printf("window: never shown\n");
        return finish(3);
    }
    const QImage picture = surface->grabFramebuffer();
    const QRgb pixel =
        picture.isNull() ? 0 : picture.pixel(picture.width() / 2, picture.height() / 2);
    const bool painted = qAbs(qRed(pixel) - 0) <= 2 && qAbs(qGreen(pixel) - 128) <= 2 &&
                         qAbs(qBlue(pixel) - 255) <= 2;
    const QSurfaceFormat format =
        surface->context() ? surface->context()->format() : QSurfaceFormat();
    std::printf("OpenGL %d.%d: centre pixel #%06x %s\n", format.majorVersion(),
                format.minorVersion(), unsigned(pixel & 0xffffff), painted ? "ok" : "WRONG");
    if (!painted && !status)
        status = 3;
    return finish(status);
}
