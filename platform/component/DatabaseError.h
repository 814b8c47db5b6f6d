#pragma once
// EDatabaseError and DatabaseError: the class library's error of database components. The
// component's name, a colon and a space precede the message when the component has a name.
#include "platform/component/Exception.h"

#include <string>

class TComponent;

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);
