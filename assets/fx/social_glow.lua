-- Glow: soft puffs that drift up from the emitter. Their size follows the
-- frame of social_pulse.xml (dFrame, 0 to 3) at the moment each is made,
-- and their brightness ramps up again every 400 ms of their life (fMod).

SetTexture("puff.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(64)

pPosition:Init(dLocus + fRange(Vec2(-12, -4), Vec2(12, 4)))
pVelocity:Init(fVec(fRange(-15, 15), fRange(-50, -30)))
pScale:Init(dFrame * 0.25 + 1)
pColor:Init(Color(0.5, 0.8, 1, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.5, 0.8, 1), fMod(pAge, 400) / 400))
Anim(fExpire(fLess(1200, pAge)))

PlayAnimation("social_pulse.xml")

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(30, seconds * 1000))
end
