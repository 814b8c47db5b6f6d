/*
 * Throws EDatabaseError, with "Name: " prefixed when the component has a name.
 */
#include "platform/component/DatabaseError.h"

#include "platform/component/Component.h"

void DatabaseError(const std::string& message, const TComponent* component) {
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}
