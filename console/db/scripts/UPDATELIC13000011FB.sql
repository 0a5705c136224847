/* Client registry 13000011: the operating system of each client.
   Firebird and MySQL / MariaDB. */
{IF FB}
ALTER TABLE USERS ADD os SMALLINT DEFAULT 0;
{fi}
{IF MySQL}
ALTER TABLE users ADD os SMALLINT NOT NULL DEFAULT 0;
{fi}
