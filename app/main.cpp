// orlivo: the catalogue program. The engine starts before the main window and ends after it; the
// program's folder (where the database, the categories file and Lang/ are) is the executable's.
#include "app/Application.h"
#include "app/FormHlavni.h"
#include "client/Engine.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    TZDBEngine engine;
    TFormHlavni formHlavni(TApplication::applicationDirPath(), application.Errors());
    formHlavni.show();
    return TApplication::exec();
}
