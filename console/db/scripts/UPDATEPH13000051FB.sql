/* Phrases database, 13.0.51: editing sessions carry a GUID, so one user may
   edit in several sessions. One script for Firebird, SQLite and MySQL. */

{IF FB}
ALTER TABLE EDITUSERS ADD uguid VARCHAR(36);

SET TERM ^ ;

/* One editing session per user and session GUID: replaces what that session edited. */
CREATE OR ALTER PROCEDURE STARTEDIT (
  AID VARCHAR(36),
  ALID INTEGER,
  AUID INTEGER,
  AUGUID VARCHAR(36))
AS
BEGIN
  DELETE FROM EDITUSERS WHERE uid = :AUID AND uguid = :AUGUID;
  INSERT INTO EDITUSERS (id, lid, uid, editdate, uguid)
    VALUES (:AID, :ALID, :AUID, CURRENT_TIMESTAMP, :AUGUID);
END^

SET TERM ; ^
{fi}

{IF SQLite}
ALTER TABLE editusers ADD COLUMN uguid TEXT;
{fi}

{IF MySQL}
ALTER TABLE editusers ADD uguid TEXT;
DROP PROCEDURE IF EXISTS STARTEDIT;

DELIMITER //

-- One editing session per user and session GUID: replaces what that session edited.
CREATE PROCEDURE STARTEDIT(IN aid VARCHAR(36), IN alid INT, IN auid INT, IN auguid VARCHAR(36))
BEGIN
  DELETE FROM editusers WHERE uid = auid AND uguid = auguid;
  INSERT INTO editusers (id, lid, uid, editdate, uguid)
    VALUES (aid, alid, auid, UTC_TIMESTAMP(), auguid);
END //

DELIMITER ;
{fi}
