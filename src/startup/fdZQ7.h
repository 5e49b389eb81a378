#pragma once
// The store-system initialisation shared by the programs of the product family:
// the store's id, the business date, the report logo and the workstation id.
// Runs on the store database, before the main window may switch to headquarters.
void InitZQ7();
