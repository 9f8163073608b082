// File names from addresses. Promises: a name the writer accepts, and every
// numbered name made from it, stays inside its folder and within the file
// system's name limit, and is still valid text.
#include <QDir>

#include "fuzz_support.h"
#include "naming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString address = QString::fromUtf8(fuzzBytes(data, size));
    const QString folder = QStringLiteral("/save/here/");
    for (const bool addressNames : {false, true}) {
        const QString name = naming::fileNameFor(address, addressNames);
        if (!naming::isUsableFileName(name)) continue;
        for (const int k : {0, 1, 9, 10, 99, 100}) {
            const QString candidate = k == 0 ? name : naming::numberedName(name, k);
            FUZZ_CHECK(naming::isUsableFileName(candidate), "numbered names stay usable");
            FUZZ_CHECK(candidate.toUtf8().size() <= naming::kNameMax, "within the name limit");
            FUZZ_CHECK(!candidate.contains(QLatin1Char('/')), "no folder part");
            const QString path = QDir::cleanPath(folder + candidate);
            FUZZ_CHECK(path.startsWith(folder) && path.size() > folder.size(), "inside the folder");
            if (k > 0) FUZZ_CHECK(candidate.contains(QStringLiteral("(%1)").arg(k)), "the number is there");
        }
    }
    return 0;
}
