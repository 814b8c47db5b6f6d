// orlivo: the catalogue program. The engine starts before the main window and ends after it; the
// program's folder (where the database, the categories file and Lang/ are) is the executable's.
#include "app/Application.h"
#include "app/FormHlavni.h"
#include "app/QtPrompts.h"
#include "client/Engine.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    // The prompts outlive the engine, which may still ask while connections close at its end.
    TQtPrompts prompts(application.Errors().Boxes());
    TZDBEngine engine;
    engine.SetPrompts(&prompts);
    TFormHlavni formHlavni(TApplication::applicationDirPath(), application.Errors());
    formHlavni.show();
    return TApplication::exec();
}
