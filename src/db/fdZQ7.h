#pragma once
// The store-system initialisation shared by the programs of the product family:
// the store's id, the business date, the report logo and the workstation id.
// Runs on the store database, before the main window may switch to headquarters.
// Without writeBack (the batch runner, which never writes) a missing business
// date is taken as today without storing it or asking, and POSID is not written.
void InitZQ7(bool writeBack = true);
