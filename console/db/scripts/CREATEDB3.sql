-- Phrases database, MySQL / MariaDB.
-- Runs on the new, empty database: the creation step first sends
-- "CREATE DATABASE IF NOT EXISTS `<name>`;" on a server connection, then
-- reconnects with that database selected and runs this script.

-- Phrase texts come in any language: make the database's own character set Unicode.
ALTER DATABASE CHARACTER SET utf8mb4;

-- Every table has a primary key (Galera clusters that require keys refuse a
-- table without one, and apply row changes of a key-less table by full
-- scans). A table without a unique NOT NULL column set gets the invisible
-- auto-increment column pkid: SELECT * and INSERT without a column list do
-- not see it. MariaDB 10.3 and MySQL 8.0.23 or newer. The same keys reach
-- older databases through TAnyDBData::ensureMySQLPrimaryKeys.

CREATE TABLE users (
  uid INT AUTO_INCREMENT PRIMARY KEY,
  `value` TEXT UNIQUE
);

CREATE TABLE workgroups (
  wid INT AUTO_INCREMENT PRIMARY KEY,
  `value` TEXT UNIQUE
);

CREATE TABLE domains (
  did INT AUTO_INCREMENT PRIMARY KEY,
  `value` TEXT UNIQUE
);

CREATE TABLE levels (
  lid INT AUTO_INCREMENT PRIMARY KEY,
  hk INT DEFAULT 0,
  `desc` TEXT
);

CREATE TABLE data (
  id VARCHAR(36) UNIQUE PRIMARY KEY DEFAULT UUID(),
  pid VARCHAR(36) DEFAULT NULL,
  owner INT DEFAULT NULL,
  lastmoduser INT DEFAULT NULL,
  color INT DEFAULT 0,
  icon INT DEFAULT NULL,
  createdate DATETIME DEFAULT UTC_TIMESTAMP(),
  moddate DATETIME DEFAULT UTC_TIMESTAMP(),
  pos INT DEFAULT 0,
  datatype INT DEFAULT 4,
  `desc` TEXT,
  atexttype INT DEFAULT 0,
  allowedapps TEXT,
  declinedapps TEXT,
  timingtype INT DEFAULT 0,
  timinginterval INT DEFAULT 0,
  cm INT DEFAULT 0,
  editlid INT DEFAULT 1,
  tag INT DEFAULT -1,
  restorepath TEXT,
  comment TEXT DEFAULT NULL,
  `trigger` BLOB DEFAULT NULL,
  rowid INT AUTO_INCREMENT UNIQUE KEY,
  pastetarget INT DEFAULT 0,
  pasteparams TEXT NULL,
  hint TEXT NULL,
  FOREIGN KEY (pid) REFERENCES data(id) ON DELETE CASCADE,
  FOREIGN KEY (owner) REFERENCES users(`uid`) ON DELETE SET NULL,
  FOREIGN KEY (lastmoduser) REFERENCES users(`uid`) ON DELETE SET NULL
);

CREATE TABLE folders (
  id VARCHAR(36) UNIQUE REFERENCES data(id) ON DELETE CASCADE,
  popupvis INT DEFAULT -1,
  active INT DEFAULT -1,
  istemplate INT DEFAULT 0,
  info TEXT,
  ltextadd TEXT,
  rtextadd TEXT,
  sortfield INT DEFAULT 0,
  sortdir INT DEFAULT 0,
  sortmode INT DEFAULT 0,
  sortfield2 INT DEFAULT -2,
  sortdir2 INT DEFAULT 0,
  constr TEXT,
  querystr TEXT,
  fieldmap TEXT,
  cachedyndata INT DEFAULT 0,
  cachedate DATETIME DEFAULT UTC_TIMESTAMP(),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE files (
  id VARCHAR(36) UNIQUE REFERENCES data(id) ON DELETE CASCADE,
  popupvis INT DEFAULT -1,
  active INT DEFAULT -1,
  info TEXT,
  ltextadd TEXT,
  rtextadd TEXT,
  sortfield INT DEFAULT 0,
  sortdir INT DEFAULT 0,
  sortmode INT DEFAULT 0,
  sortfield2 INT DEFAULT -2,
  sortdir2 INT DEFAULT 0,
  password TEXT,
  passcheck INT DEFAULT 0,
  localpath TEXT,
  networkpath TEXT,
  urlpath TEXT,
  ftppath TEXT,
  sqlpath TEXT,
  filetype INT DEFAULT 0,
  doudp INT DEFAULT 0,
  syncdate DATETIME DEFAULT UTC_TIMESTAMP(),
  chid INT DEFAULT 0,
  hubchrowid INT DEFAULT 0,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE phrases (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  plain TEXT,
  rtf LONGBLOB,
  html TEXT,
  rtf1 TEXT,
  rtfd LONGBLOB,
  lang TEXT,
  viewmode INT DEFAULT 0,
  UNIQUE (id, lid),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE vars (
  id VARCHAR(36) UNIQUE REFERENCES data(id) ON DELETE CASCADE,
  `value` INT DEFAULT 0,
  inc INT DEFAULT 1,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE embfiles (
  fid INT AUTO_INCREMENT PRIMARY KEY,
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  type INT DEFAULT 0,
  data LONGBLOB,
  filename TEXT NOT NULL
);

CREATE TABLE floats (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  uid INT REFERENCES users(uid) ON DELETE CASCADE,
  x INT DEFAULT 0,
  y INT DEFAULT 0,
  width INT DEFAULT 96,
  height INT DEFAULT 20,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE datausers (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  uid INT REFERENCES users(uid) ON DELETE CASCADE,
  rights INT,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE dataworkgroups (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  wid INT REFERENCES workgroups(wid) ON DELETE CASCADE,
  rights INT,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE datadomains (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  did INT REFERENCES domains(did) ON DELETE CASCADE,
  rights INT,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE editusers (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  uid INT REFERENCES users(uid) ON DELETE CASCADE,
  editdate DATETIME DEFAULT UTC_TIMESTAMP(),
  uguid TEXT,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE options (
  oid INT AUTO_INCREMENT PRIMARY KEY,
  version INT,
  historynum INT DEFAULT 0,
  historydays INT DEFAULT 0
);

CREATE TABLE datahistory (
  hid INT AUTO_INCREMENT PRIMARY KEY,
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  lastmoduser INT DEFAULT NULL,
  color INT DEFAULT 0,
  icon INT DEFAULT NULL,
  moddate DATETIME,
  `desc` TEXT,
  atexttype INT DEFAULT 0,
  allowedapps TEXT,
  declinedapps TEXT,
  timingtype INT DEFAULT 0,
  timinginterval INT DEFAULT 0,
  comment TEXT DEFAULT NULL,
  `trigger` BLOB,
  pastetarget INT DEFAULT 0,
  pasteparams TEXT NULL,
  hint TEXT NULL,
  FOREIGN KEY (lastmoduser) REFERENCES users(`uid`) ON DELETE CASCADE
);

CREATE TABLE phraseshistory (
  hid INT REFERENCES datahistory(hid) ON DELETE CASCADE,
  plain TEXT,
  rtf LONGBLOB,
  html TEXT,
  rtf1 TEXT,
  rtfd TEXT,
  viewmode INT DEFAULT 0,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE historyfiles (
  hid INT REFERENCES datahistory(hid) ON DELETE CASCADE,
  type INT DEFAULT 0,
  data LONGBLOB,
  filename TEXT NOT NULL,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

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

CREATE TABLE datalevels (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  `desc` TEXT,
  UNIQUE (id, lid),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE tags (
  tid INT AUTO_INCREMENT PRIMARY KEY,
  name TEXT UNIQUE
);

CREATE TABLE taglevels (
  tid INT REFERENCES tags(tid) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  name TEXT,
  UNIQUE (tid, lid),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE datatags (
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  tid INT REFERENCES tags(tid) ON DELETE CASCADE,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE comments (
  cid INT AUTO_INCREMENT PRIMARY KEY,
  id VARCHAR(36) REFERENCES data(id) ON DELETE CASCADE,
  uid INT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
  lid INT REFERENCES levels(lid) ON DELETE CASCADE,
  flag INT DEFAULT 0,
  commentdate DATETIME DEFAULT UTC_TIMESTAMP(),
  moddate DATETIME DEFAULT UTC_TIMESTAMP(),
  text TEXT
);

CREATE TABLE deleteditems (
  rowid INT AUTO_INCREMENT PRIMARY KEY,
  id VARCHAR(36),
  deldate DATETIME DEFAULT UTC_TIMESTAMP(),
  `desc` TEXT,
  datatype INT DEFAULT 4
);

CREATE TABLE syncedchanges (
  filename TEXT,
  uuid TEXT,
  syncdate DATETIME DEFAULT UTC_TIMESTAMP(),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE synclog (
  act INT,
  id VARCHAR(36),
  `desc` TEXT,
  datatype INT DEFAULT 4,
  filename TEXT,
  uuid TEXT,
  uname TEXT,
  syncdate DATETIME DEFAULT UTC_TIMESTAMP(),
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

DELIMITER //

-- History on save: saving a phrase item (cm = -1) stamps it and keeps its previous
-- state of the edited level; options.historynum and options.historydays limit the
-- entries kept per item (0: no limit).
CREATE TRIGGER DATA_SETDATES_UPD BEFORE UPDATE ON data
FOR EACH ROW
BEGIN
  DECLARE newhid INT;
  DECLARE keepnum INT;
  DECLARE keepdays INT;
  DECLARE surplus INT;
  IF NEW.cm = -1 THEN
    SET NEW.moddate = UTC_TIMESTAMP();
    IF OLD.datatype = 4 AND OLD.createdate IS NOT NULL AND OLD.moddate IS NOT NULL
        AND OLD.editlid IS NOT NULL THEN
      INSERT INTO datahistory (id, lid, lastmoduser, moddate, color, icon, `desc`,
          atexttype, timingtype, timinginterval, allowedapps, declinedapps, comment, `trigger`)
        VALUES (OLD.id, OLD.editlid, OLD.lastmoduser, OLD.moddate, OLD.color, OLD.icon,
          OLD.`desc`, OLD.atexttype, OLD.timingtype, OLD.timinginterval, OLD.allowedapps,
          OLD.declinedapps, OLD.comment, OLD.`trigger`);
      SET newhid = LAST_INSERT_ID();
      INSERT INTO phraseshistory (hid, plain, rtf, html, rtf1, rtfd, viewmode)
        SELECT newhid, plain, rtf, html, rtf1, rtfd, viewmode FROM phrases
        WHERE id = OLD.id AND lid = OLD.editlid;
      INSERT INTO historyfiles (hid, type, data, filename)
        SELECT newhid, type, data, filename FROM embfiles
        WHERE id = OLD.id AND lid = OLD.editlid;

      SELECT MAX(historynum), MAX(historydays) INTO keepnum, keepdays FROM options;
      IF COALESCE(keepnum, 0) > 0 THEN
        SELECT COUNT(*) - keepnum INTO surplus FROM datahistory WHERE id = OLD.id;
        IF surplus > 0 THEN
          DELETE FROM datahistory WHERE id = OLD.id
            ORDER BY moddate ASC, hid ASC LIMIT surplus;
        END IF;
      END IF;
      IF COALESCE(keepdays, 0) > 0 THEN
        DELETE FROM datahistory WHERE id = OLD.id
          AND moddate < UTC_TIMESTAMP() - INTERVAL keepdays DAY;
      END IF;
    END IF;
  END IF;
END //

CREATE TRIGGER COM_SETDATES_UPD BEFORE UPDATE ON comments
FOR EACH ROW
BEGIN
  SET NEW.moddate = UTC_TIMESTAMP();
END //

-- One editing session per user and session GUID: replaces what that session edited.
CREATE PROCEDURE STARTEDIT(IN aid VARCHAR(36), IN alid INT, IN auid INT, IN auguid VARCHAR(36))
BEGIN
  DELETE FROM editusers WHERE uid = auid AND uguid = auguid;
  INSERT INTO editusers (id, lid, uid, editdate, uguid)
    VALUES (aid, alid, auid, UTC_TIMESTAMP(), auguid);
END //

DELIMITER ;
