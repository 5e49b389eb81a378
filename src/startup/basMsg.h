#pragma once
// The product family's shared message catalogue (IDMSG.MDB beside the program).
#include <QString>

class AdoConnection;

bool InitMsgDB();
// Both look the id up and fill %%1..%%3; they differ only in the label a failure is logged under.
// A null QString is an argument not given; "" is given.
QString IDMSG(const QString &id, const QString &p1 = {}, const QString &p2 = {}, const QString &p3 = {});
QString LocalMsg(const QString &id, const QString &p1 = {}, const QString &p2 = {}, const QString &p3 = {});

AdoConnection &gMsgCN();
