// Marks a load that writes samples of a component's items for as long as it lives.
#pragma once

#include "component/Sondrel3D.h"

//! While alive, geometry builds of the component wait for the load's end (TSondrel3D::BeginSamplesLoad).
class TSamplesLoadScope {
public:
    explicit TSamplesLoadScope(TSondrel3D& component) : FComponent(component) { FComponent.BeginSamplesLoad(); }
    ~TSamplesLoadScope() { FComponent.EndSamplesLoad(); }
    TSamplesLoadScope(const TSamplesLoadScope&) = delete;
    TSamplesLoadScope& operator=(const TSamplesLoadScope&) = delete;

private:
    TSondrel3D& FComponent;
};
