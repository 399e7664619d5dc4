#pragma once

// A library over an in-memory store: storage, settings, the subscription client (trusting
// nothing but loopback servers the test starts), subscriptions and imported configs.

#include "fixtures/TestHelpers.h"
#include "fixtures/TestStores.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "storage/AppStorage.h"
#include "storage/SettingsController.h"

#include <memory>

namespace zelvo::test {

struct LibraryFixture {
    TestStores stores;
    std::unique_ptr<AppStorage> storage;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<SubscriptionClient> client;
    std::unique_ptr<SubscriptionsController> subscriptions;
    std::unique_ptr<ImportedConfigsController> imported;

    explicit LibraryFixture(const QString &name, SubscriptionClient::Options clientOptions = {})
        : stores(makeTestStores(name))
    {
        client = std::make_unique<SubscriptionClient>(clientOptions);
        open();
    }

    // (Re)creates everything above the secure store, as a new start of the app would.
    void open()
    {
        imported.reset();
        subscriptions.reset();
        settings.reset();
        storage = stores.storage();
        settings = std::make_unique<SettingsController>(storage.get());
        subscriptions = std::make_unique<SubscriptionsController>(storage.get(), client.get());
        imported = std::make_unique<ImportedConfigsController>(storage.get());
        await(settings->loaded());
        await(subscriptions->ready());
        await(imported->ready());
    }

    void writeRecord(const char *key, const OJson &record) { await(storage->writeJson(QString::fromLatin1(key), record)); }
    std::optional<OJson> readRecord(const char *key) { return await(storage->readJson(QString::fromLatin1(key))); }
};

// Share links that parse; the servers are never contacted (latencies come from stand-ins).
inline QString vless(const QString &host, const QString &name = QStringLiteral("n"), int port = 443)
{
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:%2?type=tcp&security=none#%3")
        .arg(host)
        .arg(port)
        .arg(name);
}

} // namespace zelvo::test
