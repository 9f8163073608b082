#include "forms.h"

#include "program.h"

void registerFavouritesForms(Program& program) {
    (void)program;
}
