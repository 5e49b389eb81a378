#pragma once
// What the site offers once the database is open: headquarters' ticket
// database when the site names its server (the special reports are offered
// there only), and the buttons the database cannot serve.
#include <QHash>
#include <QString>

// Set when gCN was opened on the headquarters ticket database before start
// (the batch runner's --hq): no connection is switched, and the headquarters
// page is offered.
inline bool gHeadquartersConnected = false;

struct Site {
    bool headquarters = false;        // the special reports' page is offered
    QString tkHost;                   // the ticket server ("TKHost"), "" when none
    QHash<QString, QString> unavailable;   // button name -> why it is not offered
};

// Reads "TKHost" and, where it names a server, switches gCN to headquarters'
// ticket database; a server that cannot be reached ends the program
// (ProgramEnd) after telling the user.
Site OpenSite();
// Where gCN reads: the server's host name, or the database file ("" when closed).
QString DataSource();
