/* Phrases database, 11.0.48: use counts per item and user. One script for
   Firebird, SQLite and MySQL; the condition blocks pick the back-end. */

{IF FB}
CREATE TABLE USERSTATS (
  id VARCHAR(36),
  uid INTEGER,
  "count" INTEGER DEFAULT 0,
  synccount INTEGER DEFAULT 1,
  lastexec TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
ALTER TABLE USERSTATS ADD CONSTRAINT FK_USIDREF FOREIGN KEY (id) REFERENCES DATA (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE USERSTATS ADD CONSTRAINT FK_USUIDREF FOREIGN KEY (uid) REFERENCES USERS (uid) ON DELETE CASCADE ON UPDATE CASCADE;
CREATE UNIQUE INDEX IDX_USERSTATS_IDUID ON USERSTATS (id, uid);
{fi}

{IF SQLite}
CREATE TABLE userstats (
  id TEXT REFERENCES data(id) ON DELETE CASCADE,
  uid Integer REFERENCES users(uid) ON DELETE CASCADE,
  "count" Integer DEFAULT 1,
  synccount Integer DEFAULT 1,
  lastexec DATETIME DEFAULT (DATETIME('now'))
);
CREATE UNIQUE INDEX userstats_idx ON userstats (id, uid);
{fi}

{IF MySQL}
-- New tables carry the primary key of the creation script (CREATEDB3): a
-- Galera cluster that requires keys refuses a table without one.
CREATE TABLE userstats (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  uid INT REFERENCES users(uid) ON DELETE CASCADE,
  `count` INT DEFAULT 1,
  synccount INT DEFAULT 1,
  lastexec DATETIME DEFAULT UTC_TIMESTAMP(),
  UNIQUE (id, uid),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);
{fi}
