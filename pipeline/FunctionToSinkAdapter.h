#pragma once

#include "pipeline/Sink.h"

#include <boost/lambda/bind.hpp>
#include <boost/lambda/lambda.hpp>

#include <utility>

namespace pipeline {

// A sink that calls a callable with each item and answers what it answers. The
// callable is held by value and takes a pointer to T.
template <typename F, typename T>
class FunctionToSinkAdapter : public Sink<T> {
public:
    explicit FunctionToSinkAdapter(F function) : function(std::move(function)) {}

    bool put(T* item) override { return function(item); }

private:
    F function;
};

template <typename T, typename F>
FunctionToSinkAdapter<F, T>* makeSinkAdapter(F function)
{
    return new FunctionToSinkAdapter<F, T>(std::move(function));
}

// A sink that calls one member function of `object` with each item: the usual way
// for a stage to end an inner chain in one of its own operations. The object is not
// owned and must outlive the sink.
template <typename T, typename C, typename Object>
auto makeMemberSink(Object* object, bool (C::*member)(T*))
{
    return makeSinkAdapter<T>(boost::lambda::bind(member, static_cast<C*>(object), boost::lambda::_1));
}

} // namespace pipeline
