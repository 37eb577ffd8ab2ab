#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace painttest {

// A table row's test name, made from its rule.
template <class Row> std::string ruleName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.rule; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace painttest
