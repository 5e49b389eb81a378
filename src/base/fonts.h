#pragma once
// The Traditional Chinese fonts the reports and windows name, mapped to the
// AR PL fonts a Debian desktop has.
void RegisterFontSubstitutions();
