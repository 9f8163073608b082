/*
 * Registers the windows of every part of the program with one Program, one part after another in a
 * fixed order, so start-up and the screenshot tool build the same set of windows.
 */
#include "all_forms.h"

#include "../capture/forms.h"
#include "../capture/frm_msave.h"
#include "../favourites/forms.h"
#include "../ftp/forms.h"
#include "../settings/forms.h"
#include "../shell/forms.h"
#include "../viewer/forms.h"
#include "../viewer/frm_ishow.h"
#include "program.h"

void registerAllForms(Program& program) {
    registerShellForms(program);
    registerCaptureForms(program);
    registerMSaveForms(program);
    registerFtpForms(program);
    registerFavouritesForms(program);
    registerViewerForms(program);
    registerIShowForm(program);
    registerSettingsForms(program);
}
