#include "StatusLine.h"

#include "FilePrivacy.h"
#include "QualityController.h"
#include "ResumeKeeper.h"

QString clockText(double seconds)
{
    const int total = seconds > 0 ? static_cast<int>(seconds) : 0;
    const int h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                 : QStringLiteral("%1:%2").arg(two(m), two(s));
}

namespace {

QString failureText(const StatusFacts &facts)
{
    using C = Playback::FailureCause;
    switch (facts.failure.cause) {
    case C::None:
        return {};
    case C::NoAddress:
        return QStringLiteral("没有可播放的地址");
    case C::Refused:
        return QStringLiteral("不支持的地址：%1").arg(facts.address);
    case C::NoEngine:
        return QStringLiteral("播放引擎无法启动");
    case C::Ended:
        break;
    }
    const auto cannotPlay = [](const QString &why) { return QStringLiteral("无法播放：") + why; };
    using R = PlayerEngine::EndReason;
    switch (facts.failure.reason) {
    case R::Finished:
        break;
    case R::CannotOpen:
        return cannotPlay(QStringLiteral("无法打开该地址"));
    case R::UnknownFormat:
        return cannotPlay(QStringLiteral("无法识别的媒体格式"));
    case R::NothingToPlay:
        return cannotPlay(QStringLiteral("其中没有可播放的音视频"));
    case R::NoVideoOutput:
        return cannotPlay(QStringLiteral("无法显示视频"));
    case R::NoAudioOutput:
        return cannotPlay(QStringLiteral("无法播放声音"));
    case R::TimedOut:
        return cannotPlay(QStringLiteral("网络连接超时"));
    case R::CutOff:
        return cannotPlay(QStringLiteral("数据在中途中断"));
    case R::EmptyPlaylist:
        return cannotPlay(QStringLiteral("播放列表中没有可播放的内容"));
    case R::OtherError:
        return cannotPlay(QStringLiteral("播放出错（%1）").arg(facts.failure.detail));
    }
    return {};
}

QString phaseText(const StatusFacts &facts)
{
    using P = Playback::Phase;
    if (facts.awaitingAddress)
        return QStringLiteral("正在打开…");
    switch (facts.phase) {
    case P::Idle:
        return QStringLiteral("就绪");
    case P::Opening:
        return QStringLiteral("正在打开…");
    case P::Playing:
        if (facts.resumedFrom > 0)
            return QStringLiteral("从 %1 继续播放").arg(clockText(facts.resumedFrom));
        if (facts.rendition.isValid())
            return facts.automatic
                       ? QStringLiteral("正在播放（自动 · %1p）").arg(facts.rendition.height())
                       : QStringLiteral("正在播放（%1p）").arg(facts.rendition.height());
        return QStringLiteral("正在播放");
    case P::Paused:
        return QStringLiteral("已暂停");
    case P::Buffering: {
        QString words = facts.bufferFill >= 0 ? QStringLiteral("正在缓冲 %1%").arg(facts.bufferFill)
                                              : QStringLiteral("正在缓冲…");
        if (facts.bufferSpeed > 0)
            words += QStringLiteral(" · %1 KB/s").arg((facts.bufferSpeed + 500) / 1000);
        return words;
    }
    case P::Stopped:
        return QStringLiteral("已停止");
    case P::Ended:
        return QStringLiteral("播放结束");
    case P::Failed:
        return failureText(facts);
    }
    return {};
}

QString catalogueText(const CatalogueStatus &status)
{
    using K = CatalogueStatus::Kind;
    switch (status.kind) {
    case K::Quiet:
        break;
    case K::Connecting:
        return QStringLiteral("正在连接服务器…");
    case K::Reading:
        return status.listed > 0 ? QStringLiteral("正在读取片单… %1").arg(status.listed)
                                 : QStringLiteral("正在读取片单…");
    case K::Cut:
        return QStringLiteral("片单过长，只列出了前 %1 部").arg(status.listed);
    case K::Failed:
        return QStringLiteral("片单读取失败，按 F5 重试");
    }
    return {};
}

QString sequenceText(const SequenceNotice &notice)
{
    using K = SequenceNotice::Kind;
    switch (notice.kind) {
    case K::None:
        break;
    case K::UpNext:
        return QStringLiteral("即将播放：%1（%2 秒）").arg(notice.title).arg(notice.seconds);
    case K::Skipped:
        return QStringLiteral("已跳过：%1").arg(notice.title);
    case K::NothingNext:
        return QStringLiteral("已跳过：%1 · 没有可以播放的下一部").arg(notice.title);
    }
    return {};
}

QString messageText(const PassingMessage &message)
{
    using K = PassingMessage::Kind;
    switch (message.kind) {
    case K::None:
        break;
    case K::ScreenshotSaved:
        return QStringLiteral("截图已保存：") + message.path;
    case K::NoPicture:
        return QStringLiteral("无法截图：没有画面");
    case K::ScreenshotFailed:
        return QStringLiteral("无法保存截图：") + writeProblemText(message.problem);
    }
    return {};
}

} // namespace

QString writeProblemText(const WriteProblem &problem)
{
    using C = WriteProblem::Cause;
    switch (problem.cause) {
    case C::None:
        break;
    case C::ReadOnlyFolder:
        return QStringLiteral("文件夹是只读的");
    case C::DiskFull:
        return QStringLiteral("磁盘已满");
    case C::NoPermission:
        return QStringLiteral("没有写入权限");
    case C::CannotCreateFolder:
        return QStringLiteral("无法创建文件夹");
    case C::WriteFailed:
        return QStringLiteral("写入失败");
    case C::Other:
        return problem.detail;
    }
    return {};
}

QString exposedSettingsText(const QString &path)
{
    return QStringLiteral("设置文件 %1 可被其他用户读取，其中的密码未使用（%2）")
        .arg(path, FilePrivacy::advice(path));
}

StatusFacts StatusFacts::of(const Playback &playback)
{
    StatusFacts facts;
    facts.phase = playback.phase();
    facts.failure = playback.failure();
    facts.address = playback.address();
    facts.awaitingAddress = playback.isAwaitingAddress();
    facts.rendition = playback.rendition();
    facts.resumedFrom = playback.resumedFrom();
    facts.bufferFill = playback.bufferFill();
    facts.bufferSpeed = playback.bufferSpeed();
    facts.soundDeviceMissing = playback.isSoundDeviceMissing();
    facts.automatic = playback.quality()->isAutomatic();
    facts.writeProblem = playback.keeper()->writeProblem();
    return facts;
}

QString statusLine(const StatusFacts &facts, const StatusSlots &board)
{
    QStringList parts{phaseText(facts)};
    // Said for as long as the title is open, not only as it starts: whoever comes to
    // the screen later wonders too why nothing is heard.
    using P = Playback::Phase;
    const bool open =
        facts.phase == P::Playing || facts.phase == P::Paused || facts.phase == P::Buffering;
    if (facts.soundDeviceMissing && open && !facts.awaitingAddress)
        parts << QStringLiteral("没有可用的声音设备，静音播放");
    const qsizetype own = parts.size();
    parts << catalogueText(board.catalogue) << sequenceText(board.sequence);
    if (!board.exposedSettings.isEmpty())
        parts << exposedSettingsText(board.exposedSettings);
    // A memory that cannot be written is said for as long as it lasts: never a box per
    // write.
    if (!facts.writeProblem.isNone())
        parts << QStringLiteral("无法保存播放位置：") + writeProblemText(facts.writeProblem);
    parts << messageText(board.message);
    parts.removeAll(QString());
    // Nothing asked for yet: the others say all there is to say.
    if (facts.phase == P::Idle && !facts.awaitingAddress && parts.size() > own)
        parts.removeFirst();
    return parts.join(QStringLiteral(" · "));
}

QStringList infoLines(const PlaybackInfo &info, const QSize &rendition)
{
    const auto size = [](const QSize &picture) {
        return QStringLiteral("%1×%2").arg(picture.width()).arg(picture.height());
    };
    QStringList lines;
    lines << (info.codec.isEmpty()
                  ? QStringLiteral("视频：无")
                  : QStringLiteral("视频：%1 %2").arg(info.codec, size(info.size)));
    lines << QStringLiteral("帧率：%1 fps").arg(info.fps, 0, 'f', 2);
    lines << QStringLiteral("丢帧：%1").arg(info.dropped);
    lines << (info.hardwareDecoder.isEmpty()
                  ? QStringLiteral("解码：软件")
                  : QStringLiteral("解码：硬件（%1）").arg(info.hardwareDecoder));
    lines << QStringLiteral("缓存：%1 秒 · %2 KB/s")
                 .arg(info.cache.seconds, 0, 'f', 1)
                 .arg(info.cache.bytesPerSecond / 1000);
    if (rendition.isValid())
        lines << QStringLiteral("清晰度：%1").arg(size(rendition));
    return lines;
}
