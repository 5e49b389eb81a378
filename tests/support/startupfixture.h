#pragma once
// What start-up finds on a store's machine: the message catalogue beside the
// program, the rights database of the menu program, the store database, and
// the menu program's hand-over in the settings store.
#include <QString>
#include <QStringList>

class AdoConnection;

// Runs an SQL script file of scripts/data (statements ended by ";" at a line end) on a connection.
void RunSqlScript(AdoConnection &cn, const QString &scriptName);
// An SQLite file at path holding the script's tables; returns its connection string.
QString SqliteFromScript(const QString &path, const QString &scriptName);
// IDMSG.MDB beside the program, with the texts the product family ships.
void MakeCatalogue(const QString &binFolder);
// The hand-over the menu program writes before it starts the program.
void WriteHandover(const QString &userId, const QString &groupId, const QString &rightsCs);
