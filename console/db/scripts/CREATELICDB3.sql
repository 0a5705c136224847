-- Client registry database, MySQL / MariaDB.
-- Runs on the new, empty database: the creation step first sends
-- "CREATE DATABASE IF NOT EXISTS `<name>`;" on a server connection, then
-- reconnects with that database selected and runs this script.

-- Text columns hold any language: make the database's own character set Unicode.
ALTER DATABASE CHARACTER SET utf8mb4;

-- Every table has a primary key (see CREATEDB3): cons, without a unique
-- NOT NULL column set, gets the invisible auto-increment column pkid.

CREATE TABLE users (
  uid INT AUTO_INCREMENT PRIMARY KEY,
  domain NVARCHAR(64) NULL,
  comp NVARCHAR(64) NULL,
  `user` NVARCHAR(64) NULL,
  ip NVARCHAR(15) NULL,
  ver INT NULL DEFAULT 0,
  canwrite SMALLINT NULL,
  canconfig SMALLINT NULL,
  ismaster SMALLINT NOT NULL DEFAULT 0,
  privatefolderactive SMALLINT NOT NULL DEFAULT 0,
  blocked SMALLINT NULL,
  statstime INT NULL DEFAULT 0,
  statsmoney DECIMAL(9,2) NULL,
  `local` SMALLINT NULL DEFAULT 0,
  drv INT NULL DEFAULT 0,
  os SMALLINT NOT NULL DEFAULT 0,
  extrainfo INT NOT NULL DEFAULT 0,
  prod SMALLINT NOT NULL DEFAULT 0
);

CREATE TABLE cons (
  uid INT NOT NULL,
  connected SMALLINT NULL,
  lastcon DATETIME NULL,
  CONSTRAINT FK_UIDREF FOREIGN KEY (uid) REFERENCES users (uid)
    ON DELETE CASCADE ON UPDATE CASCADE,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);

CREATE TABLE options (
  oid INT AUTO_INCREMENT PRIMARY KEY,
  version INT NULL DEFAULT 0,
  defwrite SMALLINT NULL DEFAULT -1,
  defconfig SMALLINT NULL DEFAULT -1,
  defprivate SMALLINT NOT NULL DEFAULT 0,
  masteruser INT NULL,
  globalcfg SMALLINT NULL DEFAULT 0,
  cfg LONGTEXT,
  extrainfo LONGTEXT,
  maxzubver INT DEFAULT 0,
  maxzubosxver INT DEFAULT 0,
  maxktrver INT DEFAULT 0,
  CONSTRAINT FK_MASTERREF FOREIGN KEY (masteruser) REFERENCES users (uid)
    ON DELETE SET NULL ON UPDATE CASCADE
);

CREATE TABLE updates (
  upid INT AUTO_INCREMENT PRIMARY KEY,
  version INT NULL DEFAULT 0,
  `date` DATETIME NULL,
  updatemode SMALLINT NULL DEFAULT 0,
  setup LONGBLOB NULL,
  filename NVARCHAR(256) NULL,
  installmode SMALLINT DEFAULT 1,
  installtype SMALLINT DEFAULT 0
);

-- The time of the last connection: set whenever a client reports itself connected.
DELIMITER //
CREATE TRIGGER CONS_CONNECT_INS BEFORE INSERT ON cons
FOR EACH ROW
BEGIN
  IF NEW.connected = -1 THEN
    SET NEW.lastcon = NOW();
  END IF;
END //

CREATE TRIGGER CONS_CONNECT_UPD BEFORE UPDATE ON cons
FOR EACH ROW
BEGIN
  IF NEW.connected = -1 THEN
    SET NEW.lastcon = NOW();
  END IF;
END //
DELIMITER ;
