/* Phrases database, 13.5.10: counter variables (items of type 5). One script
   for Firebird, SQLite and MySQL. */

{IF FB}
CREATE TABLE VARS (
  id VARCHAR(36),
  "value" INTEGER DEFAULT 0,
  inc INTEGER DEFAULT 1
);
ALTER TABLE VARS ADD CONSTRAINT FK_VIDREF FOREIGN KEY (id) REFERENCES DATA (id) ON DELETE CASCADE ON UPDATE CASCADE;
{fi}

{IF SQLite}
CREATE TABLE vars (
  id TEXT UNIQUE REFERENCES data(id) ON DELETE CASCADE,
  "value" Integer DEFAULT 0,
  inc Integer DEFAULT 1
);
{fi}

{IF MySQL}
-- New tables carry the primary key of the creation script (CREATEDB3): a
-- Galera cluster that requires keys refuses a table without one.
CREATE TABLE vars (
  id VARCHAR(36) UNIQUE REFERENCES data(id) ON DELETE CASCADE,
  `value` INT DEFAULT 0,
  inc INT DEFAULT 1,
  pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (pkid)
);
{fi}
