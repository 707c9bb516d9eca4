/*
 * Each measure returns the depth or term count of one node kind by recursing into its children
 * through the fold.
 */
#include "smc/MitlCalculators.h"

#include <algorithm>

int DepthCalculator::measure(const MitlBinary& node) {
    const int left = depth(node.left);
    const int right = depth(node.right);
    return 1 + std::max(left, right);
}

int DepthCalculator::measure(const MitlQuantifier& node) {
    // An unexpanded quantifier adds no level of its own.
    if (!node.expanded)
        return depth(node.body);
    int deepest = 0;
    // Instance i counts i levels deeper. For example, instance depths 2, 1 and 3 give max(2, 2, 5)
    // + 1 = 6. With no non-null instance the result is 1.
    for (std::size_t i = 0; i < node.instances.size(); ++i)
        if (node.instances[i])
            deepest = std::max(deepest, depth(node.instances[i]) + static_cast<int>(i));
    return 1 + deepest;
}

int TermCalculator::measure(const MitlBinary& node) {
    const int left = terms(node.left);
    return left + terms(node.right);
}

int TermCalculator::measure(const MitlQuantifier& node) {
    // Null instances add no terms, and an expanded quantifier adds none of its own.
    if (!node.expanded)
        return terms(node.body);
    int sum = 0;
    for (const MitlRef& instance : node.instances)
        if (instance)
            sum += terms(instance);
    return sum;
}
