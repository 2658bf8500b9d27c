# The framework and the effect call the correctly rounded functions of
# base/crmath (the same bits on every platform). Any elementary function a
# plug-in still takes from libm must come from the run-time libm in every
# build: both compilers otherwise fold them at compile time or rewrite
# pow(x, 2.0) into x*x, and Debug, Release and the two compilers would
# disagree in the last bit. Applied to DSP and effect sources.
set(CORVEX_PRECISE_MATH_FLAGS
    -fno-builtin-pow -fno-builtin-tan -fno-builtin-sin -fno-builtin-cos
    -fno-builtin-log1p -fno-builtin-expm1 -fno-builtin-log -fno-builtin-exp
    -fno-builtin-atan -fno-builtin-tanh -fno-builtin-log10 -fno-builtin-exp2
    -fno-builtin-powf -fno-builtin-tanf -fno-builtin-sinf -fno-builtin-cosf)

# (Shared by this tree and the installed package.)
function(corvex_precise_math target)
  target_compile_options(${target} PRIVATE ${CORVEX_PRECISE_MATH_FLAGS})
endfunction()
