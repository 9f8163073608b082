// The favourites readers. Promises: any folders and entries files load
// without a crash, and what is loaded, written and loaded again is the same
// (the written form is a fixed point), with each line a single line.
#include <memory>

#include "favourites_store.h"
#include "fuzz_support.h"
#include "workfile.h"

using namespace Favourites;

namespace {

struct Tables {
    FolderNames names;
    FolderEntries entries;
    FavouritesTables view{names, entries};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray all = fuzzBytes(data, size);
    const qsizetype nul = all.indexOf('\0');
    const QByteArray folders = nul < 0 ? all : all.left(nul);
    const QByteArray entries = nul < 0 ? QByteArray() : all.mid(nul + 1);

    auto first = std::make_unique<Tables>();
    clear(first->view);
    applyFolderLines(first->view, splitWorkingLines(folders));
    applyEntryLines(first->view, splitWorkingLines(entries));
    const QStringList folderText = folderLines(first->view);
    const QStringList entryText = entryLines(first->view);
    for (const QString& l : folderText + entryText)
        FUZZ_CHECK(!l.contains(QLatin1Char('\r')) && !l.contains(QLatin1Char('\n')), "one line per slot");
    FUZZ_CHECK(folderText.size() <= kSlots, "at most the folder slots");
    FUZZ_CHECK(entryText.size() <= kSlots * kSlots, "at most the entry slots");
    menuEntries(first->view);
    folderCount(first->view);

    auto second = std::make_unique<Tables>();
    clear(second->view);
    applyFolderLines(second->view, folderText);
    applyEntryLines(second->view, entryText);
    FUZZ_CHECK(folderLines(second->view) == folderText, "folders read back the same");
    FUZZ_CHECK(entryLines(second->view) == entryText, "entries read back the same");
    for (const QString& l : entryText) entryAddress(l);
    return 0;
}
