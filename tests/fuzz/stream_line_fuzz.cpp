// One line of the CLI's stream: the tape reader must accept, refuse and find keys exactly as
// QJsonDocument does, and decoding never fails loudly.

#include "FuzzCheck.h"

#include <agent/stream/StreamLine.h>
#include <support/JsonReaderDifferential.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)StreamLine::decode(QByteArrayView(line));
    if (const std::optional<std::string> differs = JsonReaderDifferential::mismatch(line))
        FuzzCheck::fail("tape and QJsonDocument differ: " + *differs);
    return 0;
}
