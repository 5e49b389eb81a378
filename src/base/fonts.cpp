/*
 * Registers Qt font substitutions so the Ming faces, under their Chinese and English names,
 * resolve to AR PL UMing TW, and the Kai faces resolve to AR PL UKai TW.
 */
#include "base/fonts.h"
#include <QFont>

void RegisterFontSubstitutions()
{
    const QString uming = QStringLiteral("AR PL UMing TW");
    QFont::insertSubstitution(QStringLiteral("細明體"), uming);
    QFont::insertSubstitution(QStringLiteral("新細明體"), uming);
    QFont::insertSubstitution(QStringLiteral("MingLiU"), uming);
    QFont::insertSubstitution(QStringLiteral("PMingLiU"), uming);
    QFont::insertSubstitution(QStringLiteral("標楷體"), QStringLiteral("AR PL UKai TW"));
    QFont::insertSubstitution(QStringLiteral("DFKai-SB"), QStringLiteral("AR PL UKai TW"));
}
