/* Client registry 15000004: master clients and private folders.
   Firebird and MySQL / MariaDB. */
{IF FB}
ALTER TABLE USERS ADD ismaster SMALLINT DEFAULT 0;
ALTER TABLE USERS ADD privatefolderactive SMALLINT DEFAULT 0;
ALTER TABLE OPTIONS ADD defprivate SMALLINT DEFAULT 0;
{fi}
{IF MySQL}
ALTER TABLE users ADD ismaster SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE users ADD privatefolderactive SMALLINT NOT NULL DEFAULT 0;
ALTER TABLE options ADD defprivate SMALLINT NOT NULL DEFAULT 0;
{fi}
