#include "platform/db/DBConsts.h"

// Formats the message, then raises it through DatabaseError.
void DatabaseErrorFmt(std::string_view format, std::initializer_list<TFormatArg> args,
                      const TComponent* component) {
    DatabaseError(Format(format, args), component);
}
