/*
 * Registers the viewer windows with the program, each factory creating a new window; the third
 * goes through registerIShowForm.
 */
#include "forms.h"

#include "frm_gv.h"
#include "frm_image.h"
#include "frm_ishow.h"
#include "program.h"

void registerViewerForms(Program& program) {
    program.registerForm("Frm_GV", [](Program& p) { return new Frm_GV(p); });
    program.registerForm("Frm_Image", [](Program& p) { return new Frm_Image(p); });
    registerIShowForm(program);
}
