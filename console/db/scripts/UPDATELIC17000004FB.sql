/* Client registry 17000004: client installers stored for distribution, for a
   Firebird or MySQL / MariaDB registry that does not have the table yet. */
{IF FB}
CREATE GENERATOR GEN_UPID;
SET GENERATOR GEN_UPID TO 0;

CREATE TABLE UPDATES (
  upid INTEGER NOT NULL PRIMARY KEY,
  version INTEGER DEFAULT 0,
  "date" TIMESTAMP,
  updatemode SMALLINT DEFAULT 0,
  setup BLOB SUB_TYPE BINARY,
  filename VARCHAR(256),
  installmode SMALLINT DEFAULT 1,
  installtype SMALLINT DEFAULT 0
);

SET TERM ^ ;

CREATE TRIGGER UPID_AUTOINC FOR UPDATES
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.upid IS NULL) THEN
    NEW.upid = GEN_ID(GEN_UPID, 1);
END^

SET TERM ; ^
{fi}
{IF MySQL}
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
{fi}
