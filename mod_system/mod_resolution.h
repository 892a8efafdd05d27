// The records a resolved content plan reports besides its content.
#pragma once

#include <string>

namespace HalcyneV4 {

struct ModResolution {
    // A structured report: what it is about and both sides of it.
    struct Diagnostic {
        std::string message;
        std::string code;
        std::string package;
        std::string feature;
        std::string related_package;
        std::string related_feature;
        friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
    };
    // A feature that is on only because a feature of another package requires it.
    struct ImplicitFeature {
        std::string package;
        std::string feature;
        std::string required_by_package;
        std::string required_by_feature;
        friend bool operator==(const ImplicitFeature&, const ImplicitFeature&) = default;
    };
};

}  // namespace HalcyneV4
