/* Phrases database, 13.5.20: the values of counter variables per user. On
   Firebird, SQLite and MySQL the counters keep one value, in vars, as the
   current schema does: this generation changes nothing there. (SQL Server
   had a table of its own for them, which its conversion to version 16 leaves
   behind.) */
