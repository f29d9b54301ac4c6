-- The mouse cursor's trail on the menu screens: small warm sparks shed at
-- the pointer (the cursor pins the emitter to it), drifting down a little
-- and fading within half a second. Runs only while a screen asks for it.

SetTexture("cursor_spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
pDrift = Allocate(2)
SetNumParticles(40)

pPosition:Init(dLocus + fRange(Vec2(-3, -3), Vec2(3, 3)))
pDrift:Init(fRange(Vec2(-20, 10), Vec2(20, 40)))
pScale:Init(fRange(0.5, 1))
pColor:Init(Color(1, 0.85, 0.45, 0.9))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pDrift))
pColor:Anim(fAlpha(Vec3(1, 0.85, 0.45), fFade(pAge, 0.9, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(40, seconds * 1000))
  end
end
