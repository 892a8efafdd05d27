#!/bin/bash
# Runs an OpenXR program test behind Debian's core validation layer (openxr-layer-corevalidation,
# installed by scripts/deps.sh), which checks every OpenXR call the program makes as a real
# runtime would receive it. The layer writes its errors on the program's standard output; the
# test script reads them there once each run has ended (xr_validation_verdict in
# program_test_lib.sh), so any validation error fails the test.
layers=/usr/share/openxr/1/api_layers/explicit.d
if [ ! -f "$layers/XrApiLayer_core_validation.x86_64-linux-gnu.json" ]; then
    echo "FAIL: no OpenXR validation layer in $layers (scripts/deps.sh installs openxr-layer-corevalidation)" >&2
    exit 1
fi
export XR_API_LAYER_PATH=$layers XR_ENABLE_API_LAYERS=XR_APILAYER_LUNARG_core_validation
export XR_CORE_VALIDATION_EXPORT_TYPE=text HALCYNE_XR_VALIDATION=1
exec "$@"
