#include "frm_browser.h"

// Page open, save and source view of the main window.

void Frm_Browser::openPage() {}

void Frm_Browser::savePage() {}

void Frm_Browser::Cmd_Source_Click() {}

void Frm_Browser::Inet1_StateChanged(int State) {
    (void)State;
}
