-- The table of the catalogue, made in the current database (USE one first).
-- Every fixture that makes one reads this file, so that none drifts from the
-- others: scripts/lib/mariadb.sh (for scripts/testdb, testcluster and bench),
-- tests/e2e/smoke.py and the fixtures of the C++ tests. ASCII only, and no
-- quotes: it is sent under more than one client character set, and pasted
-- into longer SQL.
CREATE TABLE movie (movie_name VARCHAR(255), movie_url MEDIUMTEXT) CHARACTER SET gbk;
