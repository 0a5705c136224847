/* Client registry 13006001: information state of each client and the text
   kept for the clients. SQL Server. */
ALTER TABLE [dbo].[users] ADD [extrainfo] [int] NOT NULL CONSTRAINT [DF_users_ei] DEFAULT ((0))
GO
ALTER TABLE [dbo].[options] ADD [extrainfo] [nvarchar](max) NULL
GO
