// The signed endpoint document on any bytes: the envelope, its payload read as a document, and
// the signature check, which must simply say no.
#include "backend/Endpoint.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const zelvo::EndpointVerifier verifier(QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    QString error;
    if (const auto envelope = zelvo::SignedEnvelope::parse(QString::fromUtf8(bytes), &error)) {
        if (verifier.verify(*envelope))
            std::abort(); // nothing here is signed with that key
        if (const auto doc = zelvo::EndpointDoc::fromPayloadBytes(envelope->payload))
            (void)zelvo::dumpJson(doc->toJson());
    }
    if (const auto doc = zelvo::EndpointDoc::fromPayloadBytes(bytes)) {
        for (const zelvo::Endpoint &e : doc->ranked()) {
            if (!e.isValid())
                std::abort();
            (void)e.host();
            (void)e.toString();
        }
        (void)zelvo::dumpJson(doc->toJson());
    }
    return 0;
}
