#pragma once
// The one failure type of the program: an error number and a description,
// the way the reporters of the error log expect them.
#include <QString>
#include <stdexcept>

struct QsError : std::runtime_error {
    long number;
    QString description;
    // The five-character SQLSTATE of a statement the server refused ("25006":
    // a read-only server), "" for any other failure: the one way to tell why
    // without reading the server's words.
    QString sqlState;
    QsError(long num, const QString &desc, const QString &state = {})
        : std::runtime_error(desc.toStdString()), number(num), description(desc), sqlState(state) {}
};

// Ending the program from deep inside start-up (a missing connection string,
// a failed rights check). Deliberately not a std::exception, so the guards of
// ordinary procedures, which catch std::exception, let it pass to main().
struct ProgramEnd {
    int exitCode = 0;
};
[[noreturn]] inline void EndProgram(int exitCode = 0) { throw ProgramEnd{exitCode}; }

// Error number and description of any caught exception: the "pending error".
struct PendingError {
    long number = 0;
    QString description;
    PendingError() = default;
    PendingError(long n, const QString &d) : number(n), description(d) {}
    PendingError(const std::exception &e);
};

// Common error numbers, kept with the meanings users of the product family know.
namespace qserr {
constexpr long InvalidCall = 5;
constexpr long OutOfMemory = 7;
constexpr long FileNotFound = 53;
constexpr long PathNotFound = 76;
constexpr long ObjectNotSet = 91;
constexpr long Database = -2147467259;   // the data layer's generic failure
constexpr long ProviderMissing = 3706;   // provider cannot be found
constexpr long Cancelled = 18;           // the user (or the runner's limit) stopped the run
}
