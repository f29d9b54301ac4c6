-- Garden 5: the firefly's own light. A few soft motes drift about its
-- lantern and breathe in and out; while switched off no new mote starts.

SetTexture("fx/light.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(24)

pPosition:Init(dLocus + fRange(Vec2(-14, -56), Vec2(14, -34)))
pVelocity:Init(fRange(Vec2(-10, -14), Vec2(10, 6)))
pScale:Init(fRange(0.5, 0.9))
pColor:Init(Color(0.75, 1, 0.45, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.75, 1, 0.45), fFade(pAge, 0.8, 1200, 0)))
Anim(fExpire(fLess(1200, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(12, seconds * 1000))
  end
end
