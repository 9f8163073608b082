#include "forms.h"

#include "favourites_store.h"
#include "frm_okiniiri.h"
#include "program.h"

namespace {
// Set on the Program once its store has been filled from the files.
constexpr const char* kLoadedProperty = "torimoFavouritesLoaded";
}  // namespace

void registerFavouritesForms(Program& program) {
    program.registerForm(QStringLiteral("Frm_Okiniiri"),
                         [](Program& p) -> QWidget* { return new Frm_Okiniiri(p); });

    // The store lives for the whole run and is the newer copy once loaded:
    // when the main window is loaded again (its whole start-up runs again),
    // reading the files would bring back what the favourites window has
    // changed but not yet saved.
    Program* owner = &program;
    program.loadFavourites = [owner](FavouritesStore& store) {
        const bool programStore = &store == &owner->Favourites;
        if (programStore && owner->property(kLoadedProperty).toBool()) return;
        Favourites::load({store.FolderName, store.FolderEntry});
        if (programStore) owner->setProperty(kLoadedProperty, true);
    };
}
