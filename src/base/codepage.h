#pragma once
// The ANSI code page of the product family's files: Big5 as Windows code page 950.
#include <QByteArray>
#include <QString>

QByteArray ToAnsi(const QString &text);      // unmappable characters become '?'
// The same, telling whether every character had its own place in the code page
// (false when one became '?', or when the conversion is not available at all).
QByteArray ToAnsi(const QString &text, bool &exact);
QString FromAnsi(const QByteArray &bytes);   // invalid sequences become U+FFFD
// Settings files written on Linux may be UTF-8: take them as such when they decode cleanly.
QString FromAnsiOrUtf8(const QByteArray &bytes);
