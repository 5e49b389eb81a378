#pragma once
// Parameters (xxPARAM) and code descriptions (xxCODE) on gCN.
#include <QString>

bool getParamValue(const QString &id, QString &value);
bool SetParamValue(const QString &id, const QString &value);
bool getCodeDscp(const QString &codeType, const QString &code, QString &dscp, QString *remark = nullptr);
