// The devices behind the command-string dispatcher. A device type registers a
// factory; "open" makes an instance under its alias (or its name).
#pragma once

#include <platform/mci.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

class MciDevice {
public:
    virtual ~MciDevice() = default;
    // verb and words in lower case except file names; answer is the reply text.
    virtual MCIERROR Command(const std::string& verb, const std::vector<std::string>& words,
                             std::string& answer) = 0;
};

// element: the file or device name given to "open".
using MciFactory = std::function<std::unique_ptr<MciDevice>(const std::string& element)>;

void MciRegisterType(const std::string& type, MciFactory factory);

} // namespace audio
