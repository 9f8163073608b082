#include "forms.h"

#include "frm_ichiran.h"
#include "frm_save.h"
#include "program.h"
#include "user_settings.h"

void registerCaptureForms(Program& program) {
    // The capture window and the page scanner behind "自動取込".
    program.registerForm(QStringLiteral("Frm_Save"), [](Program& p) { return new Frm_Save(p); });
    // "自動取込" runs the scan chosen in the settings window; the menu's
    // "すべてのメディアを自動取込" always runs the full scan.
    program.Sub_Save = [&program] {
        runPageScan(program, UserSettings::scanChoice() == UserSettings::ScanChoice::Full ? ScanKind::Full
                                                                                             : ScanKind::Classic);
    };
    program.Sub_SaveAll = [&program] { runPageScan(program, ScanKind::Full); };
    // The found files as tiles, opened from the capture window.
    program.registerForm(QStringLiteral("Frm_Ichiran"), [](Program& p) { return new Frm_Ichiran(p); });

    // The sequential capture window and the save-folder chooser register here.
}
