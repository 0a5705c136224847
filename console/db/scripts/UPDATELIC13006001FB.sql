/* Client registry 13006001: information state of each client and the text
   kept for the clients. Firebird and MySQL / MariaDB. */
{IF FB}
ALTER TABLE USERS ADD extrainfo INTEGER DEFAULT 0;
ALTER TABLE OPTIONS ADD extrainfo BLOB SUB_TYPE TEXT;
{fi}
{IF MySQL}
ALTER TABLE users ADD extrainfo INT NOT NULL DEFAULT 0;
ALTER TABLE options ADD extrainfo LONGTEXT;
{fi}
