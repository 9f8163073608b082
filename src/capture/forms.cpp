#include "forms.h"

#include "frm_ichiran.h"
#include "frm_save.h"
#include "program.h"

void registerCaptureForms(Program& program) {
    // The capture window and the page scanner behind "自動取込".
    program.registerForm(QStringLiteral("Frm_Save"), [](Program& p) { return new Frm_Save(p); });
    program.Sub_Save = [&program] { runPageScan(program); };
    // The found files as tiles, opened from the capture window.
    program.registerForm(QStringLiteral("Frm_Ichiran"), [](Program& p) { return new Frm_Ichiran(p); });

    // The sequential capture window and the save-folder chooser register here.
}
