// One process of several sharing a data directory: opens the vault (its key in a keychain shared
// through files) and writes one record. Exit status 0 when the record was stored; the error on
// standard error otherwise.
//
// Usage: vault-writer VAULT_PATH KEYCHAIN_DIR KEY VALUE

#include "fixtures/FakeKeychain.h"
#include "storage/VaultStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <cstdio>

using namespace zelvo;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) {
        std::fputs("usage: vault-writer VAULT_PATH KEYCHAIN_DIR KEY VALUE\n", stderr);
        return 2;
    }
    VaultStore vault(std::make_shared<test::FileKeychain>(args[1]), args[0]);
    const SecureStore::Status status = QCoro::waitFor(vault.write(args[2], args[3]));
    if (!status.ok) {
        std::fputs(status.error.toUtf8().append('\n').constData(), stderr);
        return 1;
    }
    return 0;
}
